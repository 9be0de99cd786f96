# The sound tests' fixture pack: banks built by soundbank from generated tones and packed by
# puxpack at build time, remade when either tool or the script changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(sound_fixture_folder ${CMAKE_CURRENT_BINARY_DIR}/sound-fixtures)
set(sound_fixture_pack ${sound_fixture_folder}/Gloamrun.puxpack1)
set(sound_fixture_script ${PROJECT_SOURCE_DIR}/tests/fixtures/sound/make-sound-pack.py)
add_custom_command(
  OUTPUT ${sound_fixture_pack}
  COMMAND Python3::Interpreter ${sound_fixture_script} $<TARGET_FILE:soundbank> $<TARGET_FILE:puxpack>
          ${sound_fixture_folder}
  DEPENDS soundbank puxpack ${sound_fixture_script} ${PROJECT_SOURCE_DIR}/tests/fixtures/sound/tones.py
  COMMENT "Building the sound fixture pack"
  VERBATIM)
add_custom_target(engine_app_sound_fixtures DEPENDS ${sound_fixture_pack})
add_dependencies(engine_app_tests engine_app_sound_fixtures)
target_compile_definitions(engine_app_tests PRIVATE GLOAMRUN_SOUND_PACK="${sound_fixture_pack}")
