// daynotes — the date explanation master program: the texts offered for the day columns of a plan.
#include "common/MasterWindow.h"
#include "daynotes/MainHizukeS.h"
#include "daynotes/MainHizukeSBKUP.h"
#include "daynotes/MainHizukeSRestore.h"

int main(int argc, char** argv) {
  return lumera::RunMasterProgram<lumera::TFormHizukeSMainte, lumera::TFormHizukeSBKUP, lumera::TFormHizukeSRestore>(
      argc, argv, lumera::TProgram::Daynotes);
}
