add_library(zeter_warnings INTERFACE)
target_compile_options(zeter_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
