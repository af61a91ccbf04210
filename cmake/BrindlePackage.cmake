# The Debian package: what `cmake --install` lays out, with dependencies computed
# from the shared libraries the programs link.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindle-recovery)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brindle")
set(CPACK_PACKAGE_CONTACT "Brindle developers <developers@brindle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover deleted photos and videos from memory cards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"recover deleted photos and videos from memory cards
 Brindle Recovery finds photos, videos and sound recordings that were deleted
 from a memory card, a camera or a USB stick, or that were lost when the card
 was formatted or damaged, and copies them into a folder you choose.
 .
 It never writes to the card it reads. A card that is failing can first be
 copied once into an image file, and the files recovered from the image.
 .
 The package holds the step-by-step wizard (recoverer), a terminal tool for
 scripts and servers (recoverer-cli) and the uninstaller (unwinder).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brindle.invalid/recovery")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open shows restored folders; UDisks2 lets the wizard read a card without root.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, udisks2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
