# The Debian package: what `cmake --install` lays out, with dependencies computed
# from the shared libraries the programs link.
include(GNUInstallDirs)

# The recovery program finds the README here for its help link.
set(BRINDLE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/brindle-recovery)

# Manual pages and the changelog go in compressed, reproducibly (no name, no time).
function(brindle_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(gz ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gz})
brindle_gzip(${PROJECT_SOURCE_DIR}/apps/recoverer-cli/recoverer-cli.1 ${gz}/recoverer-cli.1.gz)
brindle_gzip(${PROJECT_SOURCE_DIR}/packaging/recoverer.1 ${gz}/recoverer.1.gz)
brindle_gzip(${PROJECT_SOURCE_DIR}/packaging/unwinder.1 ${gz}/unwinder.1.gz)
brindle_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${gz}/changelog.gz)
add_custom_target(compressed_docs ALL
  DEPENDS ${gz}/recoverer.1.gz ${gz}/recoverer-cli.1.gz ${gz}/unwinder.1.gz ${gz}/changelog.gz)

install(FILES ${gz}/recoverer.1.gz ${gz}/recoverer-cli.1.gz ${gz}/unwinder.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${gz}/changelog.gz
        DESTINATION ${BRINDLE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindle-recovery)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brindle")
set(CPACK_PACKAGE_CONTACT "Brindle developers <developers@brindle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recover deleted photos and videos from memory cards")
# CPack indents these lines and turns empty ones into paragraph breaks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Brindle Recovery finds photos, videos and sound recordings that were deleted
from a memory card, a camera or a USB stick, or that were lost when the card
was formatted or damaged, and copies them into a folder you choose.

It never writes to the card it reads. A card that is failing can first be
copied once into an image file, and the files recovered from the image.

The package holds the step-by-step wizard (recoverer), a terminal tool for
scripts and servers (recoverer-cli) and the uninstaller (unwinder).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brindle.invalid/recovery")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs open the HEIF library on the first HEIC/AVIF picture rather
# than link it, so dpkg-shlibdeps cannot see it; the found ones are added to this.
string(REGEX MATCH "^[0-9]+\\.[0-9]+" brindle_heif_version "${HEIF_VERSION}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libheif1 (>= ${brindle_heif_version})")
# xdg-open shows restored folders; UDisks2 lets the wizard read a card without root.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, udisks2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
