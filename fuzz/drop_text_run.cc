#include "fuzz/drop_text_run.h"

namespace fuzz {
namespace {

bool Printable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool SameCaller(const DropCaller& a, const DropCaller& b) {
  return a.baudRate == b.baudRate && a.userName.str() == b.userName.str() &&
         a.userAlias.str() == b.userAlias.str() && a.secondsLeft == b.secondsLeft &&
         a.graphicsMode == b.graphicsMode && a.node == b.node && a.screenWidth == b.screenWidth &&
         a.screenHeight == b.screenHeight;
}

bool CallerFits(const DropCaller& caller) {
  return caller.userName.size() <= 35 && caller.userAlias.size() <= 35 &&
         Printable(caller.userName.str()) && Printable(caller.userAlias.str()) &&
         caller.baudRate >= 0 && caller.screenWidth >= 0 &&
         caller.screenWidth <= kLargestDropScreen && caller.screenHeight >= 0 &&
         caller.screenHeight <= kLargestDropScreen;
}

}  // namespace fuzz
