package flash.utils {
public class ByteArray {
  public function get length():uint { return 0; }
  public function get position():uint { return 0; }
  public function set position(value:uint):void {}
  public function readUnsignedByte():uint { return 0; }
}
}
