# Installation layout of the Debian package (scripts/package.sh): programs in bin/, our shared
# libraries in lib/vantor (found through RPATH, outside the linker's search path), shipped data
# in share/vantor, desktop integration in share/applications, share/icons and share/metainfo.
# The build tree itself stays portable (RPATH $ORIGIN, data beside the programs).
include(GNUInstallDirs)

set(VANTOR_PRIVATE_LIBDIR lib/vantor)

# The application icon, drawn at build time like the skin.
find_package(Qt6 COMPONENTS Core Gui QUIET)
if(Qt6_FOUND)
  add_executable(icongen ${PROJECT_SOURCE_DIR}/tools/skingen/IconGen.cpp)
  target_include_directories(icongen PRIVATE ${PROJECT_SOURCE_DIR}/tools/skingen)
  target_link_libraries(icongen PRIVATE Qt6::Gui)
  vantor_warnings(icongen)
  set(_icon_dir ${CMAKE_BINARY_DIR}/icons)
  add_custom_command(OUTPUT ${_icon_dir}/.stamp
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:icongen> ${_icon_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${_icon_dir}/.stamp
    DEPENDS icongen
    COMMENT "Drawing the application icon")
  add_custom_target(vantor_icons ALL DEPENDS ${_icon_dir}/.stamp)
  install(DIRECTORY ${_icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
          FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
  # hicolor keeps each size's icons in an apps/ folder.
  install(CODE "
    file(GLOB _sizes \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/*\")
    foreach(_s \${_sizes})
      file(GLOB _files \"\${_s}/vantor.*\")
      if(_files)
        file(MAKE_DIRECTORY \"\${_s}/apps\")
        foreach(_f \${_files})
          get_filename_component(_n \${_f} NAME)
          file(RENAME \${_f} \"\${_s}/apps/\${_n}\")
        endforeach()
      endif()
    endforeach()")
endif()

set(_programs)
foreach(t vantor vantor-cli devsim pellion)
  if(TARGET ${t})
    list(APPEND _programs ${t})
  endif()
endforeach()
set(_libraries)
foreach(t darvel morsk lumeno pppp tarsil)
  if(TARGET ${t})
    list(APPEND _libraries ${t})
  endif()
endforeach()

if(_programs)
  set_target_properties(${_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${VANTOR_PRIVATE_LIBDIR}")
  install(TARGETS ${_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(_libraries)
  set_target_properties(${_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${_libraries} LIBRARY DESTINATION ${VANTOR_PRIVATE_LIBDIR}
          NAMELINK_SKIP)
endif()

# Skins and language files, as they lie beside the programs in the build tree.
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/skin DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor
        PATTERN ".stamp" EXCLUDE)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/net.vantor.Vantor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/net.vantor.Vantor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg}/man/vantor.1 ${_pkg}/man/vantor-cli.1 ${_pkg}/man/devsim.1
              ${_pkg}/man/pellion.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantor)
