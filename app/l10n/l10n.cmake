# The text tables: generated at build time from the data files by tools/gen_l10n.py. The build stops when
# a data file names an unknown key, a table is missing, or a message does not hold each value once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VORNIX_LOCALES "aa,am,ar,de,efi,en,en_CA,en_GB,en_US,es,fr,ha,hr,ht,hy,ig,it,ja,jam,kmb,ln,nl,om,pt,ru,sn,so,sw,ti,tw,wo,yo,zh,zu")
file(GLOB VORNIX_L10N_DATA CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/*.json)
set(VORNIX_L10N_OUT ${CMAKE_CURRENT_BINARY_DIR}/l10n_generated)
add_custom_command(
  OUTPUT ${VORNIX_L10N_OUT}/l10n/app_localizations.h ${VORNIX_L10N_OUT}/l10n/app_localizations_tables.cpp
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_l10n.py
          --data ${CMAKE_CURRENT_LIST_DIR}/data --out ${VORNIX_L10N_OUT}/l10n --locales ${VORNIX_LOCALES}
  DEPENDS ${VORNIX_L10N_DATA} ${PROJECT_SOURCE_DIR}/tools/gen_l10n.py
  COMMENT "Generating the text tables"
  VERBATIM)
target_sources(app_core PRIVATE ${VORNIX_L10N_OUT}/l10n/app_localizations.h ${VORNIX_L10N_OUT}/l10n/app_localizations_tables.cpp)
set_source_files_properties(${VORNIX_L10N_OUT}/l10n/app_localizations.h ${VORNIX_L10N_OUT}/l10n/app_localizations_tables.cpp
  PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_include_directories(app_core PUBLIC ${VORNIX_L10N_OUT})
