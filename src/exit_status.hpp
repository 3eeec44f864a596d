// The exit statuses: what a script reads of a run. One closed set; a new case gets a new value,
// never a new meaning for an old one. Each finding's row (finding.hpp) says which one an answer
// ends a run with. The manual page's EXIT STATUS section is its twin.
#pragma once

#include <string_view>

namespace veycall {

enum ExitStatus : int {
    kDone = 0,             // the service answered 2xx and its reply was printed whole; -h, --version
    kNotTaken = 1,         // the command line or the address was not taken: nothing was sent
    kNotDelivered = 2,     // the request did not go out whole and no reply came: safe to try again
    kRefused = 3,          // the service answered with a status outside 2xx
    kNoCompleteReply = 4,  // it went out, or the service began to answer: it may have been carried out
    kNotPrinted = 5,       // the service answered 2xx, but its reply could not be printed whole
};

// What a status from 2 to 5 means, in a few words, for the last note of -v; empty for 0 and 1.
std::string_view statusMeaning(int status);

}  // namespace veycall
