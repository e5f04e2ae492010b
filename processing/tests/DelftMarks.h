// True ECEF positions (m) of four marks a few km apart near Delft, for the
// adjustment tests that build networks on them.
#pragma once

#include <Eigen/Dense>
#include <map>
#include <string>

namespace ptest {

inline const std::map<std::string, Eigen::Vector3d>& DelftMarks() {
    static const std::map<std::string, Eigen::Vector3d> marks = {
        {"A", {3924687.701, 301132.885, 5001910.515}},
        {"B", {3922411.229, 305634.117, 5003046.880}},
        {"C", {3927551.604, 307412.009, 4999228.117}},
        {"D", {3929880.135, 300061.540, 4998115.226}},
    };
    return marks;
}

}  // namespace ptest
