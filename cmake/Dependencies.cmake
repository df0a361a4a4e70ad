# Third-party libraries, gathered into one interface target that the engine links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The window's name in the encodings X11 clients read (SDL writes it in the locale's bytes only).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile ogg)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libswscale libswresample libavutil)

add_library(tavmere_deps INTERFACE)
target_link_libraries(tavmere_deps INTERFACE
    Boost::headers
    PkgConfig::SDL2 PkgConfig::X11 PkgConfig::LUA51 PkgConfig::PNG PkgConfig::JPEG PkgConfig::ZLIB
    PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::VORBISFILE
    Threads::Threads ${CMAKE_DL_LIBS})
# FFmpeg's headers only: the movie decoder loads its libraries when the first movie is opened, so a game without
# movies never maps them. Tests and benchmarks that make movies link FFmpeg themselves.
target_include_directories(tavmere_deps INTERFACE ${FFMPEG_INCLUDE_DIRS})

if(TAVMERE_SANITIZE)
    target_compile_options(tavmere_deps INTERFACE
        -fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(tavmere_deps INTERFACE -fsanitize=address,undefined)
endif()

if(TAVMERE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAVMERE_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    target_compile_options(tavmere_deps INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer)
    target_link_options(tavmere_deps INTERFACE -fsanitize=address,undefined)
endif()
