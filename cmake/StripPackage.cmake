# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the installed tree before it packs it: strips the program as dh_strip does,
# the symbols and the compiler's .comment and .note sections, which lintian counts as unneeded.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_STRIP_COMMAND} --remove-section=.comment
        --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
