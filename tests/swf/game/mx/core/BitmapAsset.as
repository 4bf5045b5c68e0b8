package mx.core {
import flash.display.Bitmap;
import flash.display.BitmapData;
// The compiler makes each embedded picture a subclass of this class; the player
// fills in the bitmap data of the picture linked to that subclass.
public class BitmapAsset extends Bitmap {
  public function BitmapAsset(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false) {
    super(bitmapData, pixelSnapping, smoothing);
  }
}
}
