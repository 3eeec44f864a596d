// The exit statuses: what a script reads of a run. One closed table; a new case gets a new row,
// never a new meaning for an old value. The manual page's EXIT STATUS section is its twin.
#pragma once

#include <string_view>

#include "reply.hpp"

namespace veycall {

enum ExitStatus : int {
    kDone = 0,             // the service answered 2xx and its reply was printed whole; -h, --version
    kNotTaken = 1,         // the command line or the address was not taken: nothing was sent
    kNotDelivered = 2,     // the request did not go out whole and no reply came: safe to try again
    kRefused = 3,          // the service answered with a status outside 2xx
    kNoCompleteReply = 4,  // it went out, or the service began to answer: it may have been carried out
    kNotPrinted = 5,       // the service answered 2xx, but its reply could not be printed whole
};

// The status of a run whose exchange got as far as progress (with httpStatus, once a final head came)
// and whose printing was whole or not. A complete final head outside 2xx is kRefused whatever
// became of its body or its printing; a 2xx reply is kDone once printed whole, else kNotPrinted;
// then whether the request was written whole tells kNoCompleteReply from kNotDelivered; an address
// not taken is kNotTaken. The one place where statuses 2 to 5 are decided.
int exitStatusOf(Progress progress, unsigned httpStatus, bool printedWhole);

// What a status from 2 to 5 means, in a few words, for the last note of -v; empty for 0 and 1.
std::string_view statusMeaning(int status);

}  // namespace veycall
