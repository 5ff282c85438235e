#pragma once

#include <QPointF>
#include <QVector>

#include <algorithm>

// A natural cubic spline computed the textbook way (interval widths, a tridiagonal system for the
// quadratic coefficients solved by Crout factorisation, then cubic coefficients per interval), as
// an independent reference for the program's own solver. Flat outside the points, limited to 0..1.
class NaturalSplineReference
{
public:
    explicit NaturalSplineReference(const QVector<QPointF> &points)
        : m_points(points)
    {
        const int n = m_points.size() - 1;
        if (n < 1)
            return;
        QVector<double> h(n), alpha(n + 1, 0.0), l(n + 1, 1.0), mu(n + 1, 0.0), z(n + 1, 0.0);
        m_b.resize(n);
        m_c.resize(n + 1);
        m_d.resize(n);
        for (int i = 0; i < n; ++i)
            h[i] = m_points[i + 1].x() - m_points[i].x();
        for (int i = 1; i < n; ++i)
            alpha[i] = 3.0 / h[i] * (y(i + 1) - y(i)) - 3.0 / h[i - 1] * (y(i) - y(i - 1));
        for (int i = 1; i < n; ++i) {
            l[i] = 2.0 * (m_points[i + 1].x() - m_points[i - 1].x()) - h[i - 1] * mu[i - 1];
            mu[i] = h[i] / l[i];
            z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
        }
        m_c[n] = 0.0;
        for (int j = n - 1; j >= 0; --j) {
            m_c[j] = z[j] - mu[j] * m_c[j + 1];
            m_b[j] = (y(j + 1) - y(j)) / h[j] - h[j] * (m_c[j + 1] + 2.0 * m_c[j]) / 3.0;
            m_d[j] = (m_c[j + 1] - m_c[j]) / (3.0 * h[j]);
        }
    }

    double operator()(double x) const
    {
        if (m_points.isEmpty())
            return 0.0;
        double value;
        if (m_points.size() == 1 || x <= m_points.first().x()) {
            value = m_points.first().y();
        } else if (x >= m_points.last().x()) {
            value = m_points.last().y();
        } else {
            int j = 0;
            while (x > m_points[j + 1].x())
                ++j;
            const double dx = x - m_points[j].x();
            value = y(j) + m_b[j] * dx + m_c[j] * dx * dx + m_d[j] * dx * dx * dx;
        }
        return std::min(std::max(value, 0.0), 1.0);
    }

private:
    double y(int i) const { return m_points[i].y(); }

    QVector<QPointF> m_points;
    QVector<double> m_b, m_c, m_d;
};
