# Run by cmake --install (install(CODE) in CMakeLists.txt sets the names it
# reads): installs the example systemd unit with the full path of the callers
# installed beside it in ExecStart. systemd starts a program by that path and
# never looks in the unit's own PATH, and the prefix is known only now:
# cmake --install --prefix, make install PREFIX=... and the package's /usr
# each give their own.
#
#   bulletins_unit         the unit in the sources, ExecStart=/usr/local/bin/callers ...
#   bulletins_bindir       the programs' directory, relative to the prefix or absolute
#   bulletins_destination  the directory of the examples, relative to the prefix

if(IS_ABSOLUTE "${bulletins_bindir}")
  set(bulletins_bin "${bulletins_bindir}")
else()
  set(bulletins_bin "${CMAKE_INSTALL_PREFIX}/${bulletins_bindir}")
endif()
file(READ "${bulletins_unit}" bulletins_text)
string(FIND "${bulletins_text}" "\nExecStart=/usr/local/bin/" bulletins_at)
if(bulletins_at EQUAL -1)
  message(FATAL_ERROR "${bulletins_unit} names no program in /usr/local/bin/ in its ExecStart")
endif()
string(REPLACE "\nExecStart=/usr/local/bin/" "\nExecStart=${bulletins_bin}/" bulletins_text "${bulletins_text}")

get_filename_component(bulletins_name "${bulletins_unit}" NAME)
set(bulletins_installed "${CMAKE_INSTALL_PREFIX}/${bulletins_destination}/${bulletins_name}")
message(STATUS "Installing: $ENV{DESTDIR}${bulletins_installed}")
file(WRITE "$ENV{DESTDIR}${bulletins_installed}" "${bulletins_text}")
file(CHMOD "$ENV{DESTDIR}${bulletins_installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bulletins_installed}")
