#include "exit_status.hpp"

namespace veycall {

std::string_view statusMeaning(int status) {
    switch (status) {
        case kNotDelivered:
            return "status 2: the request did not go out whole and no reply came: the service cannot have acted on "
                   "it, so it is safe to try again";
        case kRefused: return "status 3: the service answered with a status outside 2xx";
        case kNoCompleteReply:
            return "status 4: the request went out, or the service began to answer, but no complete reply came: the "
                   "command may have been carried out; look before trying again";
        case kNotPrinted: return "status 5: the service answered 2xx, but its reply could not be printed whole";
        // Any value without a case also gets the empty view.
        default: return {};
    }
}

}  // namespace veycall
