/*
 * The magic is registered with messages before the note is written and before the caller receives
 * it.
 */
#include "signing.hpp"

#include "service_client.hpp"

namespace veycall {

std::string signRequest(Messages& messages, Target target, std::int64_t second) {
    std::string magic = calcSign(target, second);
    messages.addMagic(magic);
    messages.note("magic computed for Unix second " + std::to_string(second));
    return magic;
}

}  // namespace veycall
