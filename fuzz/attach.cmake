# Adds fuzz/ to a build whose top-level CMakeLists does not list it (pass as
# -DCMAKE_PROJECT_INCLUDE=fuzz/attach.cmake); scripts/long uses it only then.
cmake_language(EVAL CODE "cmake_language(DEFER CALL include [[${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt]])")
