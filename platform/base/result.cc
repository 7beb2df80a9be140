/*
 * Gives successful results one lasting empty text to return by reference.
 */
#include "platform/base/result.h"

namespace platform {

const std::string& NoFailure() {
  static const std::string none;
  return none;
}

}  // namespace platform
