# Debian-packaged libraries the packages build on. scripts/setup installs them.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# Four small libraries are linked from their archives where the system has
# them: the plugin is started for every command, and each shared library
# costs that start its mapping, relocation and initialisers (0.1 to 0.5 ms
# apiece on the benchmark machine), while these add a few hundred KiB.
find_library(ZV_GMP_LIBRARY NAMES libgmp.a gmp REQUIRED)
find_library(ZV_MPFR_LIBRARY NAMES libmpfr.a mpfr REQUIRED)
find_library(UTF8PROC_ARCHIVE NAMES libutf8proc.a)
if(UTF8PROC_ARCHIVE)
  set_property(TARGET PkgConfig::UTF8PROC PROPERTY INTERFACE_LINK_LIBRARIES "${UTF8PROC_ARCHIVE}")
endif()
find_library(GRPC_REFLECTION_ARCHIVE NAMES libgrpc++_reflection.a)
if(GRPC_REFLECTION_ARCHIVE)
  add_library(zv_grpc_reflection STATIC IMPORTED)
  set_target_properties(zv_grpc_reflection PROPERTIES IMPORTED_LOCATION "${GRPC_REFLECTION_ARCHIVE}"
                        INTERFACE_LINK_LIBRARIES "gRPC::grpc++;protobuf::libprotobuf")
else()
  add_library(zv_grpc_reflection INTERFACE IMPORTED)
  set_target_properties(zv_grpc_reflection PROPERTIES INTERFACE_LINK_LIBRARIES gRPC::grpc++_reflection)
endif()
find_program(PROTOC protoc REQUIRED)
find_program(GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/gen")

# zv_proto(<target> PROTOS <proto files relative to the root>... [GRPC]
#          [IMPORT_ROOT <dir relative to the root>] [DEPS targets...])
# Generates C++ for the given .proto files into build/gen at build time.
#
# By default protoc runs with the repository root as its import path, so a
# file's registered name is its path from the root. With IMPORT_ROOT the
# import path is that directory instead: a file's registered name (and its
# import name for other files) is its path below IMPORT_ROOT, the generated
# code goes to build/gen/<IMPORT_ROOT>, and that directory becomes a public
# include directory (generated code includes its imports by those names).
# The import roots of proto targets named in DEPS are passed on to protoc so
# that imports across roots resolve.
function(zv_proto target)
  cmake_parse_arguments(P "GRPC" "IMPORT_ROOT" "PROTOS;DEPS" ${ARGN})
  if(P_IMPORT_ROOT)
    set(root "${PROJECT_SOURCE_DIR}/${P_IMPORT_ROOT}")
    set(gen "${PROJECT_BINARY_DIR}/gen/${P_IMPORT_ROOT}")
    file(MAKE_DIRECTORY "${gen}")
  else()
    set(root "${PROJECT_SOURCE_DIR}")
    set(gen "${PROJECT_BINARY_DIR}/gen")
  endif()
  set(import_args -I ${root})
  set(import_roots "")
  foreach(dep IN LISTS P_DEPS)
    if(TARGET ${dep})
      get_target_property(dep_roots ${dep} ZV_PROTO_IMPORT_ROOTS)
      if(dep_roots)
        list(APPEND import_roots ${dep_roots})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES import_roots)
  foreach(dir IN LISTS import_roots)
    list(APPEND import_args -I ${dir})
  endforeach()
  set(srcs "")
  foreach(proto IN LISTS P_PROTOS)
    file(RELATIVE_PATH rel "${root}" "${PROJECT_SOURCE_DIR}/${proto}")
    get_filename_component(rel_dir "${rel}" DIRECTORY)
    get_filename_component(stem "${rel}" NAME_WE)
    if(rel_dir)
      set(out "${gen}/${rel_dir}/${stem}")
    else()
      set(out "${gen}/${stem}")
    endif()
    set(outs "${out}.pb.cc" "${out}.pb.h")
    set(args --cpp_out=${gen})
    if(P_GRPC)
      list(APPEND outs "${out}.grpc.pb.cc" "${out}.grpc.pb.h")
      list(APPEND args --grpc_out=${gen} --plugin=protoc-gen-grpc=${GRPC_CPP_PLUGIN})
    endif()
    add_custom_command(
      OUTPUT ${outs}
      COMMAND ${PROTOC} ${import_args} ${args} ${PROJECT_SOURCE_DIR}/${proto}
      DEPENDS ${PROJECT_SOURCE_DIR}/${proto} ${PROTOC}
      COMMENT "protoc ${proto}")
    list(APPEND srcs "${out}.pb.cc")
    if(P_GRPC)
      list(APPEND srcs "${out}.grpc.pb.cc")
    endif()
  endforeach()
  add_library(${target} STATIC ${srcs})
  # Generated code is not ours: no warnings from it.
  target_compile_options(${target} PRIVATE -w ${ZV_LIGHT_COMPILE_OPTIONS})
  target_include_directories(${target} SYSTEM PUBLIC "${PROJECT_BINARY_DIR}/gen")
  if(P_IMPORT_ROOT)
    target_include_directories(${target} SYSTEM PUBLIC "${gen}")
    list(PREPEND import_roots "${root}")
  endif()
  set_target_properties(${target} PROPERTIES ZV_PROTO_IMPORT_ROOTS "${import_roots}")
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf ${P_DEPS})
  if(P_GRPC)
    target_link_libraries(${target} PUBLIC gRPC::grpc++)
  endif()
endfunction()
