#pragma once

// lumetra: graph measures of weighted undirected networks over Eigen matrices.
//
// Conventions shared by every function:
// - W is n x n. The diagonal is ignored (self-connections are not edges).
// - Pair (i, j), i < j, is an edge when w_ij is finite and > 0; NaN, +-inf, 0 and negative entries are
//   absent edges. The graph is read as undirected from the upper triangle (w_ij for i < j), so callers
//   pass symmetric matrices (see treatment()).
// - Lengths are 1 / w on edges; 1 / d = 0 for unreachable pairs.
// - Non-square input: per-node functions return an empty vector, scalar functions NaN, matrix functions
//   0 x 0 matrices. n = 0 gives empty results (0 for global_efficiency); n = 1 gives a single 0 per
//   per-node measure.
// - Nothing throws for data reasons, and every function terminates on every input.
// - Every call works on its own buffers: concurrent calls on different matrices are safe.

#include <Eigen/Core>

#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define LUMETRA_EXPORT __declspec(dllexport)
#else
#define LUMETRA_EXPORT __attribute__((visibility("default")))
#endif

namespace lumetra {

// In place, size kept: sets the diagonal to 0 and makes W exactly symmetric, w_ij = w_ji = (w_ij + w_ji) / 2
// (computed in double, so large finite values do not overflow). Non-finite values travel on (NaN + x stays
// NaN). A non-square matrix is left unchanged.
LUMETRA_EXPORT void treatment(Eigen::MatrixXf& w);

// Writes one line per row, values separated by ",", no header, 9 significant digits (a float reads back
// exactly), "nan" / "inf" / "-inf" for non-finite values, "\n" line ends, independent of the C locale.
// A 0 x 0 matrix gives an empty file. Returns whether the whole file was written.
LUMETRA_EXPORT bool to_csv(const Eigen::MatrixXf& m, const std::string& path);

namespace mst {
// Spanning tree (a forest when the graph has several components; nodes without edges stay isolated).
// Returns {binary 0/1 adjacency, weighted tree holding w_ij on tree edges and 0 elsewhere}, both n x n.
//
// entries_are_distances:
//   false: entries are connection strengths; the tree is the minimum spanning tree over lengths 1 / w,
//          i.e. the spanning tree of maximum total weight, keeping the strongest connections.
//   true:  entries are distances; the classical minimum spanning tree of minimum total weight.
// both_triangles:
//   true:  every tree edge is stored at (i, j) and (j, i): both matrices are symmetric.
//   false: every tree edge is stored once, at (i, j) with i < j (upper triangle only).
// In both modes only finite entries > 0 are edges. Equal weights are broken deterministically: the edge
// with the lower row index, then the lower column index, is taken first.
LUMETRA_EXPORT std::pair<Eigen::MatrixXi, Eigen::MatrixXf>
minimum_spanning_tree(const Eigen::MatrixXf& w, bool entries_are_distances, bool both_triangles);
} // namespace mst

namespace distances {
// Euclidean norm of the difference of the two spectra. Each spectrum holds the eigenvalues of the
// symmetric part (M + M^T) / 2 of its matrix (diagonal as given), zero-padded to N x N with
// N = max(n, rows of a, rows of b), sorted in descending order. The matrices are not changed.
// A non-square matrix or a non-finite entry gives NaN; N = 0 gives 0.
LUMETRA_EXPORT float spectral_euclidean(Eigen::MatrixXf& a, Eigen::MatrixXf& b, int n);
} // namespace distances

// Weighted clustering coefficient (Onnela et al. 2005): C_i = sum_{j!=h} (w_ij w_ih w_jh)^(1/3) / (k_i (k_i - 1)),
// weights used as they are; 0 when k_i < 2.
LUMETRA_EXPORT std::vector<float> clustering_coeff(const Eigen::MatrixXf& w);

// Corrected weighted local efficiency (Wang et al. 2016):
// E_i = sum_{j!=h in N_i} (w_ij w_ih)^(1/3) / d'_jh / (k_i (k_i - 1)), where d' are shortest-path distances
// inside the subgraph induced by the neighbours N_i (i excluded) over lengths w^(-1/3); 0 when k_i < 2.
LUMETRA_EXPORT std::vector<float> local_efficiency(const Eigen::MatrixXf& w);

// E_i = (1 / (n - 1)) sum_{j != i} 1 / d_ij over the whole graph (lengths 1 / w).
LUMETRA_EXPORT std::vector<float> nodal_global_efficiency(const Eigen::MatrixXf& w);

// Number of edges of each node.
LUMETRA_EXPORT std::vector<float> degree(const Eigen::MatrixXf& w);

// Sum of the edge weights of each node.
LUMETRA_EXPORT std::vector<float> strength(const Eigen::MatrixXf& w);

// Eigenvector of the edge-weight matrix (absent edges and diagonal as 0) for its largest eigenvalue,
// element-wise absolute value, unit 2-norm; all zeros when there is no edge. When the largest eigenvalue
// is repeated (e.g. two identical components) the eigenvector is not unique and the solver's choice is
// returned. Should the eigen solver not converge, every value is NaN.
LUMETRA_EXPORT std::vector<float> eigenvector_centrality(const Eigen::MatrixXf& w);

// E = (1 / (n (n - 1))) sum_{i != j} 1 / d_ij, the mean of the nodal global efficiencies; 0 for n < 2.
LUMETRA_EXPORT float global_efficiency(const Eigen::MatrixXf& w);

} // namespace lumetra
