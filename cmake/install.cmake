# The installed program directory holds the executable with the files it reads beside it;
# bin/tradewick points there, and the desktop entry and icons go where desktops look.
set(TRADEWICK_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/tradewick)

configure_file(resources/org.tradewick.Tradewick.desktop.in
               ${CMAKE_BINARY_DIR}/generated/org.tradewick.Tradewick.desktop @ONLY)
configure_file(resources/org.tradewick.Tradewick.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/generated/org.tradewick.Tradewick.metainfo.xml @ONLY)

install(TARGETS tradewick RUNTIME DESTINATION ${TRADEWICK_INSTALL_PROGRAM_DIR})
install(FILES portal/twk.cat portal/help.htm DESTINATION ${TRADEWICK_INSTALL_PROGRAM_DIR})

file(RELATIVE_PATH tradewick_link_target /${CMAKE_INSTALL_BINDIR}
     /${TRADEWICK_INSTALL_PROGRAM_DIR}/tradewick)
install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tradewick\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${tradewick_link_target}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${tradewick_link_target}\")
")

install(FILES ${CMAKE_BINARY_DIR}/generated/org.tradewick.Tradewick.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/generated/org.tradewick.Tradewick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# A Debian package of the installed layout: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tradewick)
set(CPACK_PACKAGE_VENDOR "The Tradewick developers")
set(CPACK_PACKAGE_CONTACT "The Tradewick developers <dev@tradewick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small browser for one shopping portal\n Tradewick shows the Tradewick shopping portal in a window of its own,\n with its categories, history buttons and a local help page.")
include(CPack)
