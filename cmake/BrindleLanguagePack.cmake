# brindle_language_pack(target symbol source): compiles the pack source with lgc at build
# time and adds a generated C++ source to `target` that defines
# `std::span<const uint8_t> symbol()`, the pack deflated. The pack container itself is left
# beside it as <symbol>.xlg in the build folder.
function(brindle_language_pack target symbol source)
  get_filename_component(src "${source}" ABSOLUTE)
  set(xlg "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.xlg")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${symbol}_pack.cpp")
  add_custom_command(
    OUTPUT "${cpp}" "${xlg}"
    COMMAND lgc "${src}" "${xlg}" --cpp "${cpp}" --symbol ${symbol} --depfile "${cpp}.d"
    DEPENDS lgc "${src}"
    DEPFILE "${cpp}.d"
    COMMENT "Compiling language pack ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${cpp}")
endfunction()
