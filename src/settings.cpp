#include "settings.hpp"

namespace veycall {

Settings settings;

}  // namespace veycall
