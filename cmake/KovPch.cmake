# Precompiled headers: the headers most sources include are parsed once, not
# once per source file; a source still includes what it uses.
#
# kov_precompile(TARGET STD|QTCORE|QTGUI|QTWIDGETS): the standard library's
# headers, and Qt's up to the given module (the target must link it), for a
# library with many sources.
#
# The test programs share three sets, each built once by a donor program of
# its own and reused by every test program with the same compile flags
# (kov_add_gtest): the standard library's and GoogleTest's headers, and Qt
# Gui's or Qt Widgets' with them. A program takes only the set of the Qt
# modules it links: the sanitizer build's checks of dynamic types refer to
# the classes of every header a source sees.
set(KOV_PCH_STD <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <set> <sstream> <string> <string_view> <vector>)
set(KOV_PCH_QTCORE <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QObject> <QProcess>
    <QString> <QStringList> <QThread> <QTimer>)
set(KOV_PCH_QTGUI <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent> <QPainter> <QScreen> <QWindow>)
set(KOV_PCH_QTWIDGETS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDockWidget> <QHeaderView>
    <QLabel> <QLineEdit> <QMenu> <QMessageBox> <QPushButton> <QTableView> <QVBoxLayout> <QWidget>)

function(kov_pch_headers out level)
  set(headers ${KOV_PCH_STD})
  if(level MATCHES "^QT(CORE|GUI|WIDGETS)$")
    list(APPEND headers ${KOV_PCH_QTCORE})
  endif()
  if(level MATCHES "^QT(GUI|WIDGETS)$")
    list(APPEND headers ${KOV_PCH_QTGUI})
  endif()
  if(level STREQUAL "QTWIDGETS")
    list(APPEND headers ${KOV_PCH_QTWIDGETS})
  endif()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(kov_precompile target level)
  kov_pch_headers(headers ${level})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The donors of the test programs' sets: kov_pch_tests_std and, when Qt is
# built, kov_pch_tests_qtgui and kov_pch_tests_qtwidgets. Each is a test
# program's compile (kov_test_settings) of an empty main. GCC takes a
# precompiled header only where every macro defined on the command line when
# it was made is defined alike, so the donors define the fewest: what every
# test program (GoogleTest) and every Qt one (Qt Core) defines; Qt Gui's and
# Widgets' headers are only found, not linked.
function(kov_add_test_pch_donor name level)
  set(src ${CMAKE_BINARY_DIR}/CMakeFiles/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "int main() { return 0; }\n")
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${src})
  target_link_libraries(${name} PRIVATE GTest::gtest Threads::Threads)
  if(level MATCHES "^QT")
    target_link_libraries(${name} PRIVATE Qt6::Core)
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                               $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/CMakeFiles)
  kov_test_settings(${name})
  kov_pch_headers(headers ${level})
  target_precompile_headers(${name} PRIVATE ${headers} <gtest/gtest.h>)
endfunction()
