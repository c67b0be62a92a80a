# The polygon test compares with Boost.Geometry's within in the same run;
# without Boost it is not built.
find_package(Boost QUIET)
if(Boost_FOUND)
  target_link_libraries(bench_polysel_bench PRIVATE Boost::headers)
else()
  set_target_properties(bench_polysel_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
