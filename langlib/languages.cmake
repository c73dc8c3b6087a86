# The languages the project ships, one line each:
#   brw_language_library(<Name> TABLE <table> CODEPAGE <code page> COVERAGE <keys>)
# The generator refuses a table that lacks a text of its coverage, so a
# language is listed here only once its table is complete (langlib/README.md).
set(tables ${CMAKE_CURRENT_SOURCE_DIR}/texts)
brw_language_library(KestraEN TABLE ${tables}/en.txt CODEPAGE CP1252 COVERAGE 902)
brw_language_library(KestraIT TABLE ${tables}/it.txt CODEPAGE CP1252 COVERAGE 902)
brw_language_library(KestraHU TABLE ${tables}/hu.txt CODEPAGE CP1250 COVERAGE 902)
brw_language_library(KestraNL TABLE ${tables}/nl.txt CODEPAGE CP1252 COVERAGE 869)
brw_language_library(KestraNO TABLE ${tables}/no.txt CODEPAGE CP1252 COVERAGE 898)
brw_language_library(KestraTR TABLE ${tables}/tr.txt CODEPAGE CP1254 COVERAGE 898)
