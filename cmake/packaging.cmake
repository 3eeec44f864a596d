# Installation in two components, veycall (the program, its manual page and shell completions)
# and stub (the stand-in services and their manual page), each with its copyright file and
# changelog; the Debian packages CPack makes of them; and the ipk for the device.
include(GNUInstallDirs)

# Manual pages and changelogs are installed compressed, as Debian packages want them; -n keeps
# the archives the same from one build to the next.
find_program(GZIP gzip REQUIRED)
set(VEYCALL_DOC_DIR "${PROJECT_BINARY_DIR}/doc")
configure_file(docs/veycall.1.in "${PROJECT_BINARY_DIR}/veycall.1" @ONLY)
configure_file(docs/veycall-stub.1.in "${PROJECT_BINARY_DIR}/veycall-stub.1" @ONLY)
set(veycall_compressed)
foreach(source "${PROJECT_BINARY_DIR}/veycall.1" "${PROJECT_BINARY_DIR}/veycall-stub.1"
               "${PROJECT_SOURCE_DIR}/docs/changelog")
  get_filename_component(name "${source}" NAME)
  add_custom_command(OUTPUT "${VEYCALL_DOC_DIR}/${name}.gz"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${VEYCALL_DOC_DIR}"
                     COMMAND "${GZIP}" -9n -c "${source}" > "${VEYCALL_DOC_DIR}/${name}.gz"
                     DEPENDS "${source}" VERBATIM)
  list(APPEND veycall_compressed "${VEYCALL_DOC_DIR}/${name}.gz")
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${veycall_compressed})

install(TARGETS veycall RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT veycall)
install(FILES "${VEYCALL_DOC_DIR}/veycall.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT veycall)
install(FILES tools/completion/veycall.bash DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME veycall COMPONENT veycall)
install(FILES tools/completion/veycall.fish DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d"
        COMPONENT veycall)
# zsh looks in vendor-completions under /usr and in site-functions under any other prefix; the
# prefix is known only when installing (CPack installs under /usr).
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(veycall_zsh_dir share/zsh/vendor-completions)
  else()
    set(veycall_zsh_dir share/zsh/site-functions)
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/tools/completion/_veycall\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${veycall_zsh_dir}\")
" COMPONENT veycall)

install(TARGETS veycall-stub RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT stub)
install(FILES "${VEYCALL_DOC_DIR}/veycall-stub.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT stub)

foreach(component veycall stub)
  set(package veycall)
  if(component STREQUAL "stub")
    set(package veycall-stub)
  endif()
  install(FILES docs/copyright "${VEYCALL_DOC_DIR}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component})
endforeach()

# Debian packages, one per component: cpack -G DEB in the build directory. The fully static
# build is for devices, not for Debian.
set(CPACK_PACKAGE_NAME veycall)
set(CPACK_PACKAGE_VENDOR "veycall maintainers")
set(CPACK_PACKAGE_CONTACT "veycall maintainers <maintainers@veycall.invalid>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL veycall stub)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_VEYCALL_PACKAGE_NAME veycall)
set(CPACK_DEBIAN_STUB_PACKAGE_NAME veycall-stub)
# The first line is the synopsis; the rest, wrapped to lintian's width, the extended description.
set(CPACK_COMPONENT_VEYCALL_DESCRIPTION "client for the package-manager and upgrade services of the device
veycall turns one command word into one signed JSON POST to the package-manager
or upgrade service of an embedded Linux device, prints the reply indented for a
person (or as sent, for scripts) and exits with a meaningful status.")
set(CPACK_COMPONENT_STUB_DESCRIPTION "stand-in for the device's package-manager and upgrade services
veycall-stub serves both services' requests on this machine, with the same
signing texts as veycall and its state kept in memory, so that veycall can be
tried, scripted and tested without the device.")
if(NOT VEYCALL_FULLY_STATIC)
  include(CPack)
endif()

# The ipk for the device: veycall_<version>_<arch>.ipk in the build directory, holding the
# executable stripped by this build's strip (devices have no manual reader).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(veycall_ipk_arch tarvoarm64)
else()
  set(veycall_ipk_arch "${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(VEYCALL_IPK_ARCH "${veycall_ipk_arch}" CACHE STRING "Architecture name in the ipk (the device's own)")
add_custom_target(ipk
  COMMAND "${CMAKE_COMMAND}" -E env "STRIP=${CMAKE_STRIP}"
          "${PROJECT_SOURCE_DIR}/tools/make-ipk" "$<TARGET_FILE:veycall>" "${PROJECT_VERSION}"
          "${VEYCALL_IPK_ARCH}" "${PROJECT_BINARY_DIR}"
  DEPENDS veycall
  COMMENT "Packing veycall_${PROJECT_VERSION}_${VEYCALL_IPK_ARCH}.ipk"
  VERBATIM)
