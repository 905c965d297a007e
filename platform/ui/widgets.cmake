# Widgets the suite needs that Qt does not offer.
target_sources(lumera_ui PRIVATE CheckDatePicker.cpp CheckDatePicker.h)
