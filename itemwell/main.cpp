// itemwell — the care item master program: care items and their details.
#include "common/MasterWindow.h"
#include "itemwell/MainKomoku2.h"
#include "itemwell/MainKomokuBKUP.h"
#include "itemwell/MainKomokuRestore.h"

int main(int argc, char** argv) {
  return lumera::RunMasterProgram<lumera::TFormKomokuMainte2, lumera::TFormKomokuMainteBKUP,
                                  lumera::TFormKomokuMainteRestore>(argc, argv, lumera::TProgram::Itemwell);
}
