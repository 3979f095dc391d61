# Run by CPack after it wrote the Debian packages; each fix is built again with dpkg-deb.
# CPack's debug symbol packages (.ddeb) list absolute build paths in their md5sums and carry
# no copyright: they get true md5sums, the documentation folder of the package they belong to
# (as Debian's dbgsym packages do) and files that are not executable.
# CPack copies the files to the package folder after this, so each keeps its name.
function(tav_repack deb tree)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  if(deb MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    set(owner ${CMAKE_MATCH_1})
    execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
      file(CHMOD ${tree}/${f} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 ${tree}/${f} sum)
      string(APPEND sums "${sum}  ${f}\n")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${owner}-dbgsym SYMBOLIC)
    tav_repack(${deb} ${tree})
  endif()
endforeach()
