# What git says of the sources, as a suffix to the project's version:
# "+349.g6b03da1" is 349 commits after the commit that last changed the version
# line of CMakeLists.txt, at commit 6b03da1; "-dirty" follows for uncommitted
# changes. Only what every clone has is asked (no tags: they do not travel with
# the branch), so two builds of different commits never share a version.
# Empty for sources that are no git checkout of their own (an archive, also
# one unpacked inside some other checkout).
#
#   pbx_git_revision(VAR SOURCE_DIR GIT_EXECUTABLE)
function(pbx_git_revision var source_dir git)
  set(${var} "" PARENT_SCOPE)
  if(NOT git OR NOT EXISTS "${source_dir}/.git")
    return()
  endif()
  # Never take git's index lock: a build must not collide with a commit under way.
  set(ENV{GIT_OPTIONAL_LOCKS} 0)
  macro(git_out out)
    execute_process(COMMAND "${git}" ${ARGN} WORKING_DIRECTORY "${source_dir}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE ${out} ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
      set(${out} "")
    endif()
  endmacro()
  git_out(top rev-parse --show-toplevel)
  if(NOT top)
    return()
  endif()
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${source_dir}" source)
  if(NOT top STREQUAL source)
    return()
  endif()
  git_out(id rev-parse --short=7 HEAD)
  if(NOT id)
    return()
  endif()
  # The newest commit whose diff adds or removes the version line.
  git_out(base log -1 --format=%H "-G^project.pbxprog VERSION " -- CMakeLists.txt)
  set(count "")
  if(base)
    git_out(count rev-list --count "${base}..HEAD")
  endif()
  if(count STREQUAL "")
    set(revision "+g${id}")        # a shallow clone that lacks that commit
  else()
    set(revision "+${count}.g${id}")
  endif()
  # Files git tracks that differ from HEAD (by content: status looks past a
  # file that was only touched); untracked files do not count.
  git_out(changed status --porcelain --untracked-files=no)
  if(NOT changed STREQUAL "")
    string(APPEND revision "-dirty")
  endif()
  set(${var} "${revision}" PARENT_SCOPE)
endfunction()
