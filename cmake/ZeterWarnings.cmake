add_library(zeter_warnings INTERFACE)
target_compile_options(zeter_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# CI builds with every warning an error (.ci/run); a user's newer compiler may warn where
# ours does not, so the default only warns.
option(ZETER_WERROR "Compile our sources with -Werror" OFF)
if(ZETER_WERROR)
  target_compile_options(zeter_warnings INTERFACE -Werror)
endif()
