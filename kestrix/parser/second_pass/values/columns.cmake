# The output columns (ColumnValues, LazyColumn, PropColumns, StringDictionary). Compiled into
# kestrix_parser, whose parse output holds them; included from kestrix/CMakeLists.txt after
# the parser library is defined.
target_sources(kestrix_parser PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/columns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/columns_debug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/string_dictionary.cpp)

vantora_test(kestrix_columns_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/columns_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/string_dictionary_test.cpp
  DEPS kestrix_parser)
