/*
 * Turns system error numbers into failures and supplies successful results' empty reason.
 */
#include "platform/base/result.h"

namespace platform {

Failure SystemFailure(int errorNumber) {
  return Failure{std::generic_category().message(errorNumber), errorNumber};
}

const std::string& NoFailure() {
  // Static because Why() hands out a reference that must outlive this call.
  static const std::string none;
  return none;
}

}  // namespace platform
