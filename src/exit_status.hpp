// The exit statuses: what a script reads of a run. One closed table; a new case gets a new row,
// never a new meaning for an old value. The manual page's EXIT STATUS section is its twin.
#pragma once

#include <string_view>

namespace veycall {

enum ExitStatus : int {
    kDone = 0,             // the service answered 2xx and its reply was printed whole; -h, --version
    kNotTaken = 1,         // the command line or the address was not taken: nothing was sent
    kNotDelivered = 2,     // the request was not written whole: nothing was carried out
    kRefused = 3,          // the service answered with a status outside 2xx
    kNoCompleteReply = 4,  // delivered, but no complete reply came: it may have been carried out
    kNotPrinted = 5,       // the service answered 2xx, but its reply could not be printed whole
};

// What a status from 2 to 5 means, in a few words, for the last note of -v; empty for 0 and 1.
inline std::string_view statusMeaning(int status) {
    switch (status) {
        case kNotDelivered:
            return "status 2: the request was not delivered, so the command was not carried out; it is safe to "
                   "try again";
        case kRefused: return "status 3: the service answered with a status outside 2xx";
        case kNoCompleteReply:
            return "status 4: the request was delivered, but no complete reply came; the command may have been "
                   "carried out";
        case kNotPrinted: return "status 5: the service answered 2xx, but its reply could not be printed whole";
        default: return {};
    }
}

}  // namespace veycall
