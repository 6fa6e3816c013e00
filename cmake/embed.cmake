# Embeds every migrations/*.sql into the core library byte for byte, with its SHA-384, so the
# checksums the program compares are those of the files in the repository and start-up does
# not hash them (the hash would load the crypto library's machinery for the window's lifetime).
#
# Included by the top CMakeLists.txt; it also runs itself in script mode (cmake -P) at
# build time to write the generated source, so an edited file is embedded again.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: -DSRC_DIR=<migrations folder> -DOUT=<generated .cpp>
  file(GLOB files ${SRC_DIR}/*.sql)
  list(SORT files)
  set(body "")
  set(table "")
  set(index 0)
  foreach(f ${files})
    get_filename_component(name ${f} NAME)
    file(READ ${f} hex HEX)
    file(SHA384 ${f} sum)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${hex}")
    string(APPEND body "const char kFile${index}[] = {${chars}'\\0'};\n")
    string(APPEND table "    {\"${name}\", std::string_view(kFile${index}, sizeof(kFile${index}) - 1), \"${sum}\"},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(content "// Generated from migrations/*.sql by cmake/embed.cmake; do not edit.\n")
  string(APPEND content "#include \"db/embedded_migrations.h\"\n\n")
  string(APPEND content "namespace gleanary::db::embedded {\nnamespace {\n${body}}  // namespace\n\n")
  string(APPEND content "const EmbeddedFile kMigrationFiles[] = {\n${table}};\n")
  string(APPEND content "const std::size_t kMigrationFileCount = ${index};\n\n")
  string(APPEND content "}  // namespace gleanary::db::embedded\n")
  file(WRITE ${OUT} "${content}")
  return()
endif()

file(GLOB GLEANARY_MIGRATION_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/migrations/*.sql)
set(GLEANARY_MIGRATIONS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_migrations.cpp)
add_custom_command(
  OUTPUT ${GLEANARY_MIGRATIONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${CMAKE_SOURCE_DIR}/migrations
          -DOUT=${GLEANARY_MIGRATIONS_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${GLEANARY_MIGRATION_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding migrations"
  VERBATIM)
target_sources(gleanary_core PRIVATE ${GLEANARY_MIGRATIONS_CPP})
