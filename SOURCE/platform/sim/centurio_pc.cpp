// centurio-pc with the program linked in as the PC's CENTRIO.EXE.
#include "centrio.h"
#include "host/cli/run.h"

int main(int argc, char* argv[]) { return machine::cli::run_centurio_pc(argc, argv, &CentrioMain); }
