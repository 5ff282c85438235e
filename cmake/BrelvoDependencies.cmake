# Every third-party library the program, its plug-ins and tests link against.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets OpenGL Network Concurrent Test Svg PrintSupport
                                           WebEngineWidgets WebSockets WebChannel X11Extras DBus)
find_package(QuaZip-Qt5 REQUIRED)
find_package(exiv2 REQUIRED CONFIG)
find_package(TIFF REQUIRED)
# The exporter writes PNGs whose alpha channel the image library would drop.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(OpenCL REQUIRED)
find_package(OpenGL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

# FreeImage ships neither a CMake config nor a pkg-config file.
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY NAMES freeimage REQUIRED)
if(NOT TARGET FreeImage::FreeImage)
    add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
    set_target_properties(FreeImage::FreeImage PROPERTIES
        IMPORTED_LOCATION "${FREEIMAGE_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${FREEIMAGE_INCLUDE_DIR}")
endif()
