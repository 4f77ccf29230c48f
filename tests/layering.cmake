# Fails when a source includes across the layers the wrong way. Run by the
# `layering` test and by every build (the `layering_check` target).
#
# The game's folders, from the bottom up. A folder may include its own
# headers and those of the levels below it, never one beside it or above it;
# a lower folder tells a higher one through its own events.
#   sound charts    the sound-effect service; the chart records
#   save            the saved game (with its own events) and the coin display
#   play            one Play per stage: what a play shares
#   notes player    shelves, throwers, falling objects; the catcher, the swipe
#   online          leaderboard, adverts, rating, sign-in
#   stage           the play's rules: start, count-in, finish, next loop
#   menu            the shell, panels, shop, collection, settings
#   scenes          builds the scenes: knows every concrete component
#   app             entry points
# Below them all: platform (the engine's interface), implemented by engine
# and services. Game code and scenes include platform only, never the
# engine's or the services' internals or their third-party libraries.
set(LEVELS "sound charts" "save" "play" "notes player" "online" "stage" "menu" "scenes" "app")
set(GAME_DIRS sound charts save play notes player online stage menu)
set(ALL_DIRS ${GAME_DIRS} scenes app)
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

check_dirs("${ALL_DIRS}" "[<\"](${THIRD_PARTY})" "third-party engine library above the engine")
check_dirs("${GAME_DIRS};scenes" "[<\"](engine|services)/" "engine or service internals")
check_dirs("app" "[<\"]engine/" "engine internals")
string(REPLACE ";" "|" GAME_PATTERN "${ALL_DIRS}")
check_dirs("engine;services;platform" "[<\"](${GAME_PATTERN})/" "lower layer includes game code")
check_dirs("platform" "[<\"](${THIRD_PARTY})" "platform header exposes an engine library")

# The order of the game folders.
set(level 0)
foreach(entry ${LEVELS})
  string(REPLACE " " ";" here "${entry}")
  foreach(d ${here})
    set(LEVEL_${d} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()
foreach(d ${ALL_DIRS})
  file(GLOB_RECURSE files ${SRC}/${d}/*.h ${SRC}/${d}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${GAME_PATTERN})/")
    foreach(l ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${l}")
      if(target STREQUAL d)
        continue()
      endif()
      if(NOT LEVEL_${target} LESS LEVEL_${d})
        file(RELATIVE_PATH rel ${SRC} ${f})
        if(LEVEL_${target} EQUAL LEVEL_${d})
          string(APPEND errors "  ${rel}: ${l}  (${d}/ and ${target}/ stand side by side)\n")
        else()
          string(APPEND errors "  ${rel}: ${l}  (${d}/ includes ${target}/, which stands above it)\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Includes across layers:\n${errors}")
endif()
message(STATUS "layering ok")
