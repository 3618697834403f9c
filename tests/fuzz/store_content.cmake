# Fuzz targets of the player's store file and the content files (libFuzzer with ASan and UBSan), each with
# its seed corpus in corpus/<target>. They are registered through the fuzzing set-up's quindle_fuzz_target
# and are not built without it.
if(COMMAND quindle_fuzz_target)
  set(quindle_fuzz_here "${CMAKE_CURRENT_LIST_DIR}")
  quindle_fuzz_target(prefs_store_fuzz SOURCES "${quindle_fuzz_here}/prefs_store_fuzz.cpp"
    DEPS platform_storage platform_log CORPUS "${quindle_fuzz_here}/corpus/prefs_store_fuzz")
  quindle_fuzz_target(track_content_fuzz SOURCES "${quindle_fuzz_here}/track_content_fuzz.cpp"
    DEPS game CORPUS "${quindle_fuzz_here}/corpus/track_content_fuzz")
  quindle_fuzz_target(language_file_fuzz SOURCES "${quindle_fuzz_here}/language_file_fuzz.cpp"
    DEPS game_localization platform_log CORPUS "${quindle_fuzz_here}/corpus/language_file_fuzz")
  quindle_fuzz_target(model_file_fuzz SOURCES "${quindle_fuzz_here}/model_file_fuzz.cpp"
    DEPS platform_render platform_scene platform_log CORPUS "${quindle_fuzz_here}/corpus/model_file_fuzz")
  quindle_fuzz_target(clip_file_fuzz SOURCES "${quindle_fuzz_here}/clip_file_fuzz.cpp"
    DEPS platform_anim platform_log CORPUS "${quindle_fuzz_here}/corpus/clip_file_fuzz")
  quindle_fuzz_target(character_file_fuzz SOURCES "${quindle_fuzz_here}/character_file_fuzz.cpp"
    DEPS game CORPUS "${quindle_fuzz_here}/corpus/character_file_fuzz")
  # The content harnesses copy the shipped content from the source tree.
  foreach(target track_content_fuzz language_file_fuzz character_file_fuzz)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE QUINDLE_FUZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endif()
