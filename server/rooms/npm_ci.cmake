# Installs the room service's packages with `npm ci` when node_modules is missing or older than the
# lockfile; otherwise does nothing, so that several build folders share one node_modules without
# reinstalling it under each other's running tests.
#   cmake -DNPM=<npm> -DROOMS_DIR=<server/rooms> -P npm_ci.cmake
set(stamp "${ROOMS_DIR}/node_modules/.package-lock.json")
file(LOCK "${ROOMS_DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 600)
if(EXISTS "${stamp}"
   AND NOT "${ROOMS_DIR}/package-lock.json" IS_NEWER_THAN "${stamp}"
   AND NOT "${ROOMS_DIR}/package.json" IS_NEWER_THAN "${stamp}")
  return()
endif()
message(STATUS "Installing the room service's npm packages (npm ci)")
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                WORKING_DIRECTORY "${ROOMS_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${ROOMS_DIR} (${result})")
endif()
file(TOUCH "${stamp}")
