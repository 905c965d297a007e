# The shared controls of the suite's windows.
lumera_add_library(lumera_controls
  SOURCES
    dbgridSC.cpp dbgridSC.h
    dbctrlgridSC.cpp dbctrlgridSC.h
    UnitHisComboBox.cpp UnitHisComboBox.h
    DirDialog.cpp DirDialog.h
    dbKanaedit.cpp dbKanaedit.h
    CommonFuncWrap.cpp CommonFuncWrap.h
    LimitedInput.cpp LimitedInput.h
  LINK lumera_common lumera_text lumera_ui Qt6::Widgets)
