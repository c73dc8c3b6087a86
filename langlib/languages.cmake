# The languages the project ships, one line each:
#   brw_language_library(<Name> TABLE <table> CODEPAGE <code page> COVERAGE <keys>)
# The generator refuses a table that lacks a text of its coverage, so a
# language is listed here only once its table is complete (langlib/README.md).
