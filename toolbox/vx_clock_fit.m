function fit = vx_clock_fit()
% VX_CLOCK_FIT  How the stream's samples are tied to the host's clock.
%   FIT = VX_CLOCK_FIT() returns the gateway's fit of the headset's sample
%   counter to the host's clock (VX_CLOCK): sample K of the stream (the
%   positions of VX_READ's sample) was taken at host time
%   FIT.offset_s + K * FIT.seconds_per_sample. The fit is made on the SDK's
%   thread as each packet arrives: packets can only arrive after their last
%   sample was taken, plus the link's fixed latency, so it is the highest
%   line below every arrival (jitter, bunched packets and stalls only make
%   arrivals later and do not move it), with a drift term once the packets
%   span 2 s. It is kept after VX_STOP until the next start. Fields:
%     valid                  a packet of the stream has arrived (logical)
%     drift_fitted           the drift term is fitted (logical)
%     rate_hz                the stream's nominal rate
%     offset_s               host clock when sample 0 was taken
%     seconds_per_sample     host seconds from one sample to the next
%     drift_ppm              how fast the headset's clock runs against the
%                            host's (positive: fast)
%     drift_uncertainty_ppm  a bound on the drift's error
%     residual_s             how tight the arrivals' envelope is
%     scatter_s              a bound on the line's error at its centre:
%                            half the residual, or while the fit is young
%                            (3 s) the mean lateness of every packet
%     packets_used, span_s   packets fitted, and the host time they span
%     center_sample, first_sample, last_sample  where the line is best
%                            known, and the samples the first and last
%                            packet fitted complete
%     latency_s              the link's fixed latency assumed (see
%                            VX_SET_LINK_LATENCY), latency_source 'model'
%                            or 'set'
%     clock_s, unix_offset_s the host clock now, and the system clock less
%                            it (add it to a host time for Unix time)
%   An event at host time T is placed with an uncertainty of scatter_s plus
%   its distance from center_sample, in seconds, times
%   drift_uncertainty_ppm * 1e-6; VX_ANNOTATIONS reports it for each event.
%   The latency is the one part no arrival can reveal: a latency off by X
%   ms places every event X ms off, all alike.
%
%   Example:
%     vx_connect();
%     vx_start('SampleRate', 500);
%     pause(10);
%     fit = vx_clock_fit();
%     fprintf('drift %+.1f ppm, residual %.2f ms\n', fit.drift_ppm, 1e3 * fit.residual_s);
%
%   See also VX_CLOCK, VX_CLOCK_TO_SAMPLE, VX_SAMPLE_TO_CLOCK, VX_ANNOTATIONS,
%   VX_SET_LINK_LATENCY.
  fit = gateway_call('clock_fit');
end
