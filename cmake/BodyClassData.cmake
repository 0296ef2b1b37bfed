# The body-class generators' build-time data.
#
# Included by the build: body_class_effect_descriptions() writes one stand-in
# effect description per class key from the template under
# data/standin/effects/bodyclasses/, and body_class_colour_curves() adds the
# step that compiles data/standin/bodytextures/ColourCurves.xml into a C++
# source. Run as a script (cmake -DCURVES_IN=... -DCURVES_OUT=... -P this
# file) it does that conversion.

if(CMAKE_SCRIPT_MODE_FILE)
  # --- Script mode: ColourCurves.xml into C++ tables -----------------------------------------
  file(STRINGS ${CURVES_IN} _lines)
  set(_positions "")
  set(_colours "")
  set(_sets "")
  set(_starts "")
  set(_key 0)
  set(_curve_count 0)
  set(_set_open FALSE)
  set(_set_first_key 0)
  set(_set_first_start 0)
  set(_start_count 0)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "<Set name=\"([A-Za-z_]+)\" classes=\"([A-Za-z_ ]+)\">")
      set(_name ${CMAKE_MATCH_1})
      set(_classes ${CMAKE_MATCH_2})
      set(_set_first_key ${_key})
      set(_set_first_start ${_start_count})
      set(_curve_count 0)
    elseif(_line MATCHES "<Curve>")
      math(EXPR _relative "${_key} - ${_set_first_key}")
      string(APPEND _starts "${_relative}, ")
      math(EXPR _start_count "${_start_count} + 1")
      math(EXPR _curve_count "${_curve_count} + 1")
    elseif(_line MATCHES "<Key position=\"([-0-9.e]+)\" colour=\"([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)\"/>")
      string(APPEND _positions "${CMAKE_MATCH_1}f, ")
      string(APPEND _colours "${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}, ${CMAKE_MATCH_5}, ")
      math(EXPR _key "${_key} + 1")
    elseif(_line MATCHES "</Set>")
      math(EXPR _relative "${_key} - ${_set_first_key}")
      string(APPEND _starts "${_relative},\n    ")
      math(EXPR _start_count "${_start_count} + 1")
      math(EXPR _keys "${_key} - ${_set_first_key}")
      string(APPEND _sets "    {\"${_name}\", \"${_classes}\", ${_set_first_key}, ${_set_first_start}, ${_curve_count}, ${_keys}},\n")
    endif()
  endforeach()
  file(WRITE ${CURVES_OUT}.tmp
       "// Generated at build time from data/standin/bodytextures/ColourCurves.xml.\n"
       "#include \"galaxy/bodytextures/colour_curve_sets.h\"\n\n"
       "namespace colour_curve_data {\n\n"
       "const float kPositions[] = {\n    ${_positions}};\n"
       "const uint8_t kColourBytes[] = {\n    ${_colours}};\n"
       "const int32_t kStarts[] = {\n    ${_starts}};\n"
       "const SetRecord kSets[] = {\n${_sets}};\n"
       "const uint32_t kSetCount = sizeof(kSets) / sizeof(kSets[0]);\n"
       "const uint32_t kKeyCount = ${_key};\n\n"
       "}  // namespace colour_curve_data\n")
  file(COPY_FILE ${CURVES_OUT}.tmp ${CURVES_OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${CURVES_OUT}.tmp)
  return()
endif()

# The 39 effect descriptions "<key>Generator.xml" (written at configure time),
# whose kernels are named by the class's index in the alphabetical key list
# (the order of galaxy/bodytextures/body_class_table.cpp); `out` receives
# their paths.
function(body_class_effect_descriptions out)
  set(_keys
      AmmoniaWorld_Master BlackHole Clouds_Normal_Master Clouds_Thick_Master Clouds_Thin_Master EarthLike_Cold_Master
      EarthLike_Hot_Master EarthLike_Temperate_Master Earth_Master Icy_ColdGeyser_Master Icy_ColdMagma_Master
      Icy_None_Master Jovian_Jupiter_Master Jovian_Master Mars_Master MetalRich_HotMagma_Master MetalRich_None_Master
      MetalRich_SilicateGeysers_Master MissedNoise Moon_Master RockyIce_ColdGeyser_Master RockyIce_None_Master
      Rocky_HotMagma_Master Rocky_None_Master Rocky_SilicateVapour_Master Rocky_VolcanicNoAtmosphere_Master Star Star_A
      Star_B Star_D Star_DA Star_F Star_G Star_K Star_L Star_M Star_T Star_Y Waterworld_Master)
  set(_template ${PROJECT_SOURCE_DIR}/data/standin/effects/bodyclasses/BodyClassGenerator.xml.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_template})
  set(_files "")
  set(INDEX 0)
  foreach(KEY IN LISTS _keys)
    set(_file ${PROJECT_BINARY_DIR}/generated/bodyclasses/${KEY}Generator.xml)
    configure_file(${_template} ${_file} @ONLY)
    list(APPEND _files ${_file})
    math(EXPR INDEX "${INDEX} + 1")
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# Adds the compiled colour curves to `target`.
function(body_class_colour_curves target)
  set(_in ${PROJECT_SOURCE_DIR}/data/standin/bodytextures/ColourCurves.xml)
  set(_out ${PROJECT_BINARY_DIR}/generated/colour_curve_data.cpp)
  add_custom_command(OUTPUT ${_out}
                     COMMAND ${CMAKE_COMMAND} -DCURVES_IN=${_in} -DCURVES_OUT=${_out} -P
                             ${PROJECT_SOURCE_DIR}/cmake/BodyClassData.cmake
                     DEPENDS ${_in} ${PROJECT_SOURCE_DIR}/cmake/BodyClassData.cmake
                     COMMENT "Compiling the stand-in colour curves")
  target_sources(${target} PRIVATE ${_out})
endfunction()
