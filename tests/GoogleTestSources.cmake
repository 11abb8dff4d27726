# GoogleTest: the build machine's, or for a target system without one, built from Debian's sources.
if(NOT TARGET GTest::gtest)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest)
  set(KIVO_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
  add_library(kivo_gtest STATIC ${KIVO_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  target_include_directories(kivo_gtest SYSTEM PUBLIC ${KIVO_GTEST_SOURCE_DIR}/include
                             PRIVATE ${KIVO_GTEST_SOURCE_DIR})
  # Built once per fresh build directory: quick to compile matters more than fast code.
  if(MSVC)
    target_compile_options(kivo_gtest PRIVATE /w /Od)
  else()
    target_compile_options(kivo_gtest PRIVATE -w -O0)
  endif()
  add_library(GTest::gtest ALIAS kivo_gtest)
endif()
