if(TARGET korvane_sim)
  korvane_bench(update_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_bench.cpp
    DEPS korvane_protocol korvane_sim)
endif()
