#include "control/run.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::StartSystemSession();
  RunBrinvale(argc, argv);
}
