# Builds the Windows installer OUTPUT (.msi) from what cmake --install puts
# into the folder TOP of the built tree BUILD_DIR: the same files as the zip.
# The installer copies them into Program Files\textsort, puts that folder on
# the system PATH, and shows name, version, publisher, contact, home page
# and licence in the list of installed programs; its uninstall removes the
# files, the folder and the PATH entry again.
#
# wixl (Debian: wixl) builds the package from a WiX description written
# here. It knows no <Environment> element, so msibuild (Debian: msitools)
# then adds the Environment table and the two standard actions that write
# and remove its strings.
#
#   cmake -DCMAKE_COMMAND=cmake -DBUILD_DIR=build-win -DTOP=textsort-2.3.0 -DVERSION=2.3.0
#         -DPUBLISHER=... -DCONTACT=... -DURL=... -DWIXL=wixl -DMSIBUILD=msibuild
#         -DOUTPUT=textsort-2.3.0-win64.msi -DRELEASE_EPOCH=... -P cmake/WindowsInstaller.cmake
cmake_minimum_required(VERSION 3.25)
set(stage ${BUILD_DIR}/msi-stage)
file(REMOVE_RECURSE ${stage})
# The programs stripped as cpack strips them for the zip, with the same time
# in their headers.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${RELEASE_EPOCH})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(source ${stage}/${TOP})

# The same upgrade code for every version, so that Windows knows them as
# one product.
set(upgrade_code 445F9BC6-3E4D-4313-9890-64984B1546FE)

# xml_text(VAR TEXT): TEXT with the characters that XML reserves escaped.
function(xml_text var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# An identifier for the WiX description, made from a path in the package.
function(wix_id var prefix path)
  string(MAKE_C_IDENTIFIER "${path}" id)
  set(${var} ${prefix}_${id} PARENT_SCOPE)
endfunction()

# directory_xml(VAR DIR INDENT): the components of the files of DIR (relative
# to the package folder, "" for the folder itself) and the directories
# below it; their ids are appended to the list component_ids.
function(directory_xml var dir indent)
  set(xml "")
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${source}/${dir} ${source}/${dir}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(dir STREQUAL "")
      set(path ${entry})
    else()
      set(path ${dir}/${entry})
    endif()
    if(IS_DIRECTORY ${source}/${path})
      wix_id(id d ${path})
      directory_xml(inner ${path} "${indent}  ")
      string(APPEND xml "${indent}<Directory Id=\"${id}\" Name=\"${entry}\">\n"
        "${inner}${indent}</Directory>\n")
    else()
      wix_id(id c ${path})
      wix_id(file_id f ${path})
      # wixl takes sources relative to its working directory, BUILD_DIR.
      file(RELATIVE_PATH file_source ${BUILD_DIR} ${source}/${path})
      string(APPEND xml "${indent}<Component Id=\"${id}\" Guid=\"*\">"
        "<File Id=\"${file_id}\" Source=\"${file_source}\" KeyPath=\"yes\"/></Component>\n")
      list(APPEND component_ids ${id})
    endif()
  endforeach()
  set(${var} "${xml}" PARENT_SCOPE)
  set(component_ids ${component_ids} PARENT_SCOPE)
endfunction()

set(component_ids)
directory_xml(files_xml "" "          ")
set(feature_xml "")
foreach(id IN LISTS component_ids)
  string(APPEND feature_xml "      <ComponentRef Id=\"${id}\"/>\n")
endforeach()
# The PATH entry belongs to the program's component: it goes with it.
wix_id(path_component c mirodane.exe)
if(NOT path_component IN_LIST component_ids)
  message(FATAL_ERROR "${source} holds no mirodane.exe")
endif()

xml_text(publisher "${PUBLISHER}")
xml_text(contact "${CONTACT}")
xml_text(url "${URL}")
set(wxs ${BUILD_DIR}/textsort.wxs)
file(WRITE ${wxs} "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">
  <Product Id=\"*\" Name=\"textsort\" Language=\"1033\" Version=\"${VERSION}\"
           Manufacturer=\"${publisher}\" UpgradeCode=\"${upgrade_code}\">
    <Package InstallerVersion=\"500\" Compressed=\"yes\" InstallScope=\"perMachine\"
             Description=\"textsort ${VERSION}: mirodane and karvelin, the line and paragraph sorters\"
             Comments=\"MIT licence\"/>
    <Media Id=\"1\" Cabinet=\"textsort.cab\" EmbedCab=\"yes\"/>
    <Property Id=\"ARPCOMMENTS\" Value=\"Sorts the lines or the paragraphs of text files. Licence: MIT (LICENSE.txt)\"/>
    <Property Id=\"ARPCONTACT\" Value=\"${contact}\"/>
    <Property Id=\"ARPURLINFOABOUT\" Value=\"${url}\"/>
    <Property Id=\"ARPNOMODIFY\" Value=\"1\"/>
    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">
      <Directory Id=\"ProgramFiles64Folder\">
        <Directory Id=\"INSTALLDIR\" Name=\"textsort\">
${files_xml}        </Directory>
      </Directory>
    </Directory>
    <Feature Id=\"Complete\" Level=\"1\">
${feature_xml}    </Feature>
  </Product>
</Wix>
")

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${WIXL} -a x64 -o ${OUTPUT} ${wxs}
  WORKING_DIRECTORY ${BUILD_DIR} COMMAND_ERROR_IS_FATAL ANY)

# "=-*PATH": set on install, removed on uninstall, in the system
# environment; "[~];" appends the folder to the value that is there.
execute_process(COMMAND ${MSIBUILD} ${OUTPUT}
  -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
  -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('Path', '=-*PATH', '[~];[INSTALLDIR]', '${path_component}')"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
