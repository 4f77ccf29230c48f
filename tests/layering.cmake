# Fails when a source includes across the layers the wrong way:
# game code and scenes may not include engine internals or the engine's
# third-party libraries, and the engine and services never include game code.
set(GAME_DIRS charts play stage notes player save menu online)
set(THIRD_PARTY "box2d/|SDL|soundtouch/|SoundTouch|sndfile|fluidsynth|sqlite3")
set(errors "")

macro(check_dirs dirs pattern what)
  foreach(d ${dirs})
    file(GLOB_RECURSE files ${SRC}/${d}/*.h ${SRC}/${d}/*.cpp)
    foreach(f ${files})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(l ${lines})
        if(l MATCHES "${pattern}")
          file(RELATIVE_PATH rel ${SRC} ${f})
          string(APPEND errors "  ${rel}: ${l}  (${what})\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endmacro()

check_dirs("${GAME_DIRS};scenes;app" "[<\"](${THIRD_PARTY})" "third-party engine library above the engine")
check_dirs("${GAME_DIRS};scenes" "[<\"](engine|services)/" "engine or service internals")
check_dirs("app" "[<\"]engine/" "engine internals")
check_dirs("${GAME_DIRS}" "[<\"](scenes|app)/" "game code includes a layer above it")
check_dirs("engine;services;platform" "[<\"](charts|play|stage|notes|player|save|menu|online|scenes|app)/" "lower layer includes game code")
check_dirs("platform" "[<\"](${THIRD_PARTY})" "platform header exposes an engine library")

if(errors)
  message(FATAL_ERROR "Includes across layers:\n${errors}")
endif()
message(STATUS "layering ok")
