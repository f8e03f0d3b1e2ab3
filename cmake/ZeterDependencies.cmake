# Debian 12 packages; installed by scripts/bootstrap.
find_package(PkgConfig REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test PrintSupport)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)

# Firebird ships neither a pkg-config file nor a CMake config.
find_path(FIREBIRD_INCLUDE_DIR ibase.h)
find_library(FIREBIRD_CLIENT_LIBRARY fbclient)
if(NOT FIREBIRD_INCLUDE_DIR OR NOT FIREBIRD_CLIENT_LIBRARY)
  message(FATAL_ERROR "Firebird client (firebird-dev) not found; run scripts/bootstrap")
endif()
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
  IMPORTED_LOCATION ${FIREBIRD_CLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FIREBIRD_INCLUDE_DIR})

# SMTP and HTTP transfers of the core library.
find_package(CURL REQUIRED)

if(ZETER_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Loopback HTTP peers of the tests.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(ZETER_BUILD_BENCHMARKS)
  # libbenchmark-dev: the build never differs by whether an optional package is there.
  find_package(benchmark REQUIRED)
endif()

# Archives, ciphers and PDF files of the core library.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# The parallel writer's deflate (igzip).
pkg_check_modules(LIBISAL REQUIRED IMPORTED_TARGET libisal)
find_package(OpenSSL REQUIRED)
find_package(qpdf REQUIRED)
if(TARGET qpdf::libqpdf)
  set_property(TARGET qpdf::libqpdf APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)
endif()
